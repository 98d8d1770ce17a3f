#pragma once

// `nerid --snapshot FILE.png [--size WxH] [--x-axis created|changed|size]
// [--dot-size uniform|size] [scan options] FOLDER`: draws a folder's plot to a PNG without a
// display.
namespace Snapshot {

bool isRequested(int argc, char** argv);
int run(int argc, char** argv);

} // namespace Snapshot
