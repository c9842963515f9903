/*
 * Builds the one plug-in table whose functions forward to the description given to QvPluginTable.
 * The handle-less file functions keep a single open stream in legacy and pass it to the plug-in's
 * stream table, while Init and Shutdown share a count of users. The description has to be stored
 * before anything in the table is called, because the functions read it without a check.
 */
#include "plugin_table.h"

#include <stdatomic.h>
#include <stddef.h>

static const QvPluginDescription* described;

/* ---- The handle-less functions: one file of their own ---- */

static PluginStream* legacy;

static void CloseFile(void) {
  if (legacy != NULL) {
    described->streams->CloseStream(legacy);
    legacy = NULL;
  }
}

static int32_t OpenFile(const char16_t* path, PluginStreamInfo* info) {
  /* Closing first releases the handle of an earlier file. If the new one is refused, legacy stays
     null and the other functions answer as for no file. */
  CloseFile();
  legacy = described->streams->OpenStream(path, info);
  return legacy != NULL;
}

static int32_t SeekMs(int32_t ms) {
  return legacy != NULL ? described->streams->SeekStream(legacy, ms) : -1;
}

static int32_t StartDecoding(void) {
  return legacy != NULL && described->streams->StartStream(legacy);
}

static int32_t DecodeInto(PluginBuffer* buffer) {
  return legacy != NULL ? described->streams->DecodeStream(legacy, buffer) : -1;
}

static void Rewind(void) {
  if (legacy != NULL) {
    described->streams->RewindStream(legacy);
  }
}

/* ---- The rest of the table ---- */

/* Every engine that loads the plug-in initialises it and shuts it down; the file of the
 * handle-less functions is closed when the last one is gone. */
static atomic_int users;

static void Init(void) {
  /* The fetch returns the count before the addition, so 0 marks the first user; the second engine
     sees 1 and skips FirstInit. */
  if (atomic_fetch_add(&users, 1) == 0 && described->FirstInit != NULL) {
    described->FirstInit();
  }
}

static void Shutdown(void) {
  /* An earlier value of 1 means the last user is leaving. With two engines the first to go sees 2
     and leaves the file open. */
  if (atomic_fetch_sub(&users, 1) == 1) {
    CloseFile();
  }
}

static uint32_t GetCapabilities(void) {
  return described->capabilities;
}

static void Unused(void) {}

static void SetEqualizer(const int32_t* settings) {
  (void)settings; /* not advertised: the host shapes the output */
}

static int32_t GetExtensionCount(void) {
  return described->GetExtensionCount();
}

static void GetExtension(int32_t index, char16_t* extension, char16_t* description) {
  described->GetExtension(index, extension, description);
}

static int32_t ReadTags(const char16_t* path, TrackInfo* info) {
  return described->ReadTags(path, info);
}

/* Reserved slots get a function that does nothing, since the host refuses a table with any null
   pointer. */
static const DecoderPluginTable kTable = {
    .version = QV_PLUGIN_TABLE_VERSION,
    .interfaceVersion = QV_PLUGIN_INTERFACE_VERSION,
    .Init = Init,
    .Shutdown = Shutdown,
    .GetCapabilities = GetCapabilities,
    .Reserved1 = Unused,
    .SetEqualizer = SetEqualizer,
    .Reserved2 = Unused,
    .GetExtensionCount = GetExtensionCount,
    .GetExtension = GetExtension,
    .Reserved3 = Unused,
    .OpenFile = OpenFile,
    .SeekMs = SeekMs,
    .StartDecoding = StartDecoding,
    .DecodeInto = DecodeInto,
    .Rewind = Rewind,
    .CloseFile = CloseFile,
    .Reserved4 = Unused,
    .ReadTags = ReadTags,
    .Reserved5 = Unused,
    .Reserved6 = Unused,
    .Reserved7 = Unused,
};

const DecoderPluginTable* QvPluginTable(const QvPluginDescription* description) {
  described = description;
  return &kTable;
}
