/*
 * The plug-in table of a decoder plug-in that keeps a state per open file. The plug-in
 * describes itself and its table of open files; the table built here serves the rest: Init
 * and Shutdown count the engines that use the plug-in, and the handle-less functions serve
 * one file of their own through the table of open files, for players that do not know it.
 */
#ifndef QUORVANE_PLUGIN_TABLE_H
#define QUORVANE_PLUGIN_TABLE_H

#include "quorvane/decoder_plugin.h"

typedef struct QvPluginDescription {
  uint32_t capabilities;
  const DecoderStreamTable* streams;
  int32_t (*ReadTags)(const char16_t* path, TrackInfo* info);
  int32_t (*GetExtensionCount)(void);
  void (*GetExtension)(int32_t index, char16_t* extension, char16_t* description);
  /* Called when the first engine initialises the plug-in; may be null. */
  void (*FirstInit)(void);
} QvPluginDescription;

/* The table for description, which must stay valid while the library is loaded. A plug-in
 * has one description: every call gives the same table. */
const DecoderPluginTable* QvPluginTable(const QvPluginDescription* description);

#endif /* QUORVANE_PLUGIN_TABLE_H */
