#pragma once

// `nerid --snapshot FILE.png [--size WxH] [--scale F] [--x-axis created|changed|size]
// [--dot-size uniform|size] [--label-size PT] [--height-zoom F] [--scroll top|bottom|FRACTION]
// [--colours classic|system|high-contrast] [--subfolders] [--folders] [--invisibles]
// [--search TEXT] FOLDER`: draws a folder's plot, W × H points (1000 × 700 unless given) at F
// device pixels a point, to a PNG without a display, with the highlighted label size PT (12) and
// the height zoom F (1), in the classic colours unless --colours says otherwise, scrolled to the
// top unless --scroll says bottom or a fraction of the way down, with the pointer outside. 0 when
// written, 1
// when the folder cannot be read or the file cannot be written (the reason on stderr), 2 on a bad
// command line.
namespace Snapshot {

int run(int argc, char** argv);

} // namespace Snapshot
