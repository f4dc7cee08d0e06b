/* The C interface between stowpadctl and its picture thumbnailer, a plug-in loaded
 * with dlopen only when a command needs pictures, so that the image decoder and its
 * graphics libraries never load for the other commands. The plug-in exports one
 * function under STOWPAD_THUMBNAILER_ENTRY_SYMBOL; a change of its meaning or of
 * its arguments takes a new symbol name. */
#ifndef STOWPAD_THUMBNAILER_PLUGIN_H
#define STOWPAD_THUMBNAILER_PLUGIN_H

#ifdef __cplusplus
extern "C" {
#endif

#define STOWPAD_THUMBNAILER_ENTRY_SYMBOL "stowpad_thumbnailer_write_v1"

/* Writes a thumbnail of the picture at `source` as PNG to `target`, its longer side at
 * most `longer_side` pixels (EXIF rotation applied; only the decoder's trusted
 * loaders are used), and stores its size in `width` and `height`. Returns 0 on
 * success; anything else when `source` is no picture the decoder reads or `target`
 * cannot be written. May be called from one thread at a time. */
typedef int (*StowpadThumbnailerWriteV1)(const char* source, const char* target, int longer_side, int* width,
                                         int* height);
/* The entry point itself, as the plug-in defines it. */
int stowpad_thumbnailer_write_v1(const char* source, const char* target, int longer_side, int* width, int* height);

#ifdef __cplusplus
}
#endif

#endif
