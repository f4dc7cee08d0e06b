// The one start-up of libvips in a process, for every picture decoder of the system
// (the raster image loader, the widget's thumbnails, stowpadctl's thumbnailer): formats
// whose loaders are not fuzzed for hostile input are refused outright, and no
// operation is cached (every load reads a fresh source; a cache would only keep files
// open and memory held). Thread-safe; the first call starts it.
#pragma once

namespace stowpad::imaging {

// True when libvips is ready; false (for good, in this process) when it could not start.
bool startPictureDecoder() noexcept;

}  // namespace stowpad::imaging
