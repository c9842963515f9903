/*
 * Converts text between the host's UTF-16 and the bytes that files and tags use. Paths go out
 * through QvToUtf8, which restores file name bytes that were never valid UTF-8; tag bytes come in
 * through QvToTagText, which decodes one sequence at a time and puts U+FFFD for what is malformed.
 * The remaining functions read a leading number and copy a terminated string.
 */
#include "plugin_text.h"

#include <stdlib.h>

#include "quorvane/decoder_plugin.h"

enum {
  kMaxNumberDigits = 9, /* fits an int32 */
  /* One unit of the 255 is kept for the terminating zero, which leaves 254 for text. */
  kTagTextUnits = QV_TRACK_TEXT_UNITS - 1,
};

static const char16_t kReplacement = 0xFFFD;
/* A byte of a file name that is not valid UTF-8 arrives as U+DC00 + byte. */
static const uint32_t kFirstKeptByte = 0xDC80;
static const uint32_t kLastKeptByte = 0xDCFF;

static size_t Utf16Length(const char16_t* text) {
  size_t length = 0;
  while (text[length] != 0) {
    ++length;
  }
  return length;
}

static int IsHighSurrogate(uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

static int IsLowSurrogate(uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

static char* PutUtf8(char* out, uint32_t code) {
  if (code < 0x80) {
    *out++ = (char)code;
  } else if (code < 0x800) {
    *out++ = (char)(0xC0 | (code >> 6));
    *out++ = (char)(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out++ = (char)(0xE0 | (code >> 12));
    *out++ = (char)(0x80 | ((code >> 6) & 0x3F));
    *out++ = (char)(0x80 | (code & 0x3F));
  } else {
    *out++ = (char)(0xF0 | (code >> 18));
    *out++ = (char)(0x80 | ((code >> 12) & 0x3F));
    *out++ = (char)(0x80 | ((code >> 6) & 0x3F));
    *out++ = (char)(0x80 | (code & 0x3F));
  }
  return out;
}

/* The result comes from malloc and belongs to the caller. Null means either a null text or no
   memory. */
char* QvToUtf8(const char16_t* text) {
  if (text == NULL) {
    return NULL;
  }
  const size_t length = Utf16Length(text);
  /* One unit gives at most three bytes; a pair gives four. */
  char* result = malloc(length * 3 + 1);
  if (result == NULL) {
    return NULL;
  }
  char* out = result;
  for (size_t i = 0; i < length; ++i) {
    uint32_t code = text[i];
    if (IsHighSurrogate(code) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
      /* Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. */
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    } else if (code >= kFirstKeptByte && code <= kLastKeptByte) {
      *out++ = (char)(code - 0xDC00u);
      /* The byte is already written raw, U+DCE9 as 0xE9; PutUtf8 would make three bytes of it and
         the path would name another file. This case must precede the lone surrogate test, which
         also covers its range. */
      continue;
    } else if (IsHighSurrogate(code) || IsLowSurrogate(code)) {
      code = kReplacement;
    }
    out = PutUtf8(out, code);
  }
  *out = 0;
  return result;
}

/* Decodes one UTF-8 sequence at text (count bytes left); stores the code point and returns
 * the bytes it took. A malformed sequence is one byte of U+FFFD. */
static size_t NextCodePoint(const uint8_t* text, size_t count, uint32_t* code) {
  /* Indexed by the number of continuation bytes, the smallest value that needs them: C0 80 decodes
     to 0, below 0x80, and is refused as overlong. */
  static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  const uint8_t lead = text[0];
  size_t extra = 0;
  uint32_t value = lead;
  if (lead < 0x80) {
    *code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07u;
  } else {
    *code = kReplacement;
    return 1;
  }
  /* A sequence cut off by the end of the text is caught before its missing bytes are read. */
  if (extra >= count) {
    *code = kReplacement;
    return 1;
  }
  for (size_t i = 1; i <= extra; ++i) {
    if ((text[i] & 0xC0) != 0x80) {
      *code = kReplacement;
      /* Only the lead byte is used up, so decoding resumes right after it: C3 41 gives U+FFFD and
         then the letter A. */
      return 1;
    }
    value = (value << 6) | (text[i] & 0x3Fu);
  }
  /* Overlong forms, surrogates and values beyond Unicode are not characters. */
  if (value < kMinimum[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    *code = kReplacement;
    return 1;
  }
  *code = value;
  return extra + 1;
}

void QvToTagText(const uint8_t* text, size_t count, char16_t* out) {
  size_t units = 0;
  while (count > 0) {
    uint32_t code = 0;
    const size_t taken = NextCodePoint(text, count, &code);
    const size_t needed = code >= 0x10000 ? 2 : 1;
    /* A pair is never split: with 253 units written, a character needing two would reach 255, so
       the text ends there. */
    if (units + needed > kTagTextUnits) {
      break;
    }
    if (needed == 2) {
      out[units++] = (char16_t)(0xD800 + ((code - 0x10000) >> 10));
      out[units++] = (char16_t)(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out[units++] = (char16_t)code;
    }
    text += taken;
    count -= taken;
  }
  out[units] = 0;
}

int32_t QvLeadingNumber(const uint8_t* text, size_t count) {
  int32_t value = 0;
  /* Stops at the first non-digit, so "3/12" gives 3; empty text or one with no leading digit gives
     0. */
  for (size_t i = 0; i < count && i < kMaxNumberDigits && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

/* The copy has no limit of its own: to needs room for all of from and its zero. */
void QvCopyUtf16(char16_t* to, const char16_t* from) {
  size_t i = 0;
  for (; from[i] != 0; ++i) {
    to[i] = from[i];
  }
  to[i] = 0;
}
