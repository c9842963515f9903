/*
 * Text helpers that decoder plug-ins share: the host's UTF-16 paths to the UTF-8 the file
 * system takes, and tag texts from UTF-8 into the track record's UTF-16 fields.
 */
#ifndef QUORVANE_PLUGIN_TEXT_H
#define QUORVANE_PLUGIN_TEXT_H

#include <stddef.h>
#include <stdint.h>
#include <uchar.h>

/* The path in UTF-8 for the file system: a lone U+DC80..U+DCFF is a byte of a file name
 * that is not valid UTF-8 and becomes that byte again; any other lone surrogate becomes
 * U+FFFD. Null for a null text or without memory. Free the result. */
char* QvToUtf8(const char16_t* text);

/* count bytes of UTF-8 into a tag text of the track record (at most
 * QV_TRACK_TEXT_UNITS - 1 units and a terminating zero), cut to what fits without splitting
 * a surrogate pair. Malformed sequences become U+FFFD. */
void QvToTagText(const uint8_t* text, size_t count, char16_t* out);

/* The number the text starts with ("07/12" gives 7, "1999-12-31" gives 1999), 0 without
 * one; at most nine digits are read, so it fits an int32. */
int32_t QvLeadingNumber(const uint8_t* text, size_t count);

/* Copies a zero-terminated text, terminator included. */
void QvCopyUtf16(char16_t* to, const char16_t* from);

#endif /* QUORVANE_PLUGIN_TEXT_H */
