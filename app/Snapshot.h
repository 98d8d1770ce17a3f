#pragma once

// `nerid --snapshot FILE.png [--size WxH] [--scale F] [--x-axis created|changed|size]
// [--dot-size uniform|size] [--subfolders] [--folders] [--invisibles] [--search TEXT] FOLDER`:
// draws a folder's plot, W × H points (1000 × 700 unless given) at F device pixels a point, to
// a PNG without a display, scrolled to the top with the pointer outside. 0 when written, 1 when
// the folder cannot be read or the file cannot be written (the reason on stderr), 2 on a bad
// command line.
namespace Snapshot {

int run(int argc, char** argv);

} // namespace Snapshot
