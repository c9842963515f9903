/*
 * The test decoder plug-in's own state, reached by the tests through the extra export
 * "fakePluginControl". The plug-in synthesizes a ramp: sample k of the interleaved stream
 * is k modulo 2^bitsPerSample, little-endian.
 */
#ifndef QUORVANE_TESTS_FAKE_PLUGIN_CONTROL_H
#define QUORVANE_TESTS_FAKE_PLUGIN_CONTROL_H

#include <stdint.h>

#include "quorvane/decoder_plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FAKE_PLUGIN_CONTROL_EXPORT "fakePluginControl"
#define FAKE_PLUGIN_EQUALIZER_VALUES 12

typedef struct FakePluginControl {
  /* Calls counted by the plug-in. */
  int32_t initCalls;
  int32_t capabilityCalls;
  int32_t capabilityCallsBeforeInit;
  int32_t shutdownCalls;
  int32_t setEqualizerCalls;
  int32_t openCalls;
  int32_t closeCalls;
  int32_t startCalls;
  int32_t decodeCalls;
  int32_t seekCalls;
  int32_t rewindCalls;
  int32_t readTagsCalls;

  /* What the calls brought. */
  int32_t equalizer[FAKE_PLUGIN_EQUALIZER_VALUES];
  int32_t tagsRecordWasClear; /* the last ReadTags record arrived zero-filled */
  char16_t lastPath[QV_PLUGIN_TEXT_UNITS];
  uint32_t lastCapacity;

  /* Set by the test: Shutdown stores ++*shutdownClock in shutdownStamp. */
  int32_t* shutdownClock;
  int32_t shutdownStamp;

  /* Behaviour, set by the test before the call concerned. */
  int32_t acceptOpen;    /* OpenFile's result */
  PluginStreamInfo info; /* what OpenFile reports */
  int32_t startResult;
  int32_t failDecodeAt;         /* the DecodeInto call (counted from 1) that returns -1; 0 never */
  int32_t decodeResultOverride; /* non-zero: DecodeInto returns this instead */
  int32_t seekGranuleMs;        /* SeekMs reaches the multiple of it at or below the target */
  int32_t seekResultOverride;   /* non-zero: SeekMs returns this instead */
  int32_t acceptTags;
  int32_t fillTitleCompletely; /* ReadTags leaves no terminator in the title */
} FakePluginControl;

typedef FakePluginControl* (*FakePluginControlFunction)(void);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_TESTS_FAKE_PLUGIN_CONTROL_H */
