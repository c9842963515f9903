/*
 * Holds unread bytes between start and end of one heap block that grows on demand. A writer
 * reserves room, writes at the tail and advances end itself, since reserving does not move it;
 * taking advances start.
 */
#include "plugin_fifo.h"

#include <stdlib.h>
#include <string.h>

enum { kMinFifoBytes = 65536 };

void QvFifoClear(QvFifo* fifo) {
  fifo->start = 0;
  fifo->end = 0;
}

int QvFifoReserve(QvFifo* fifo, size_t count) {
  if (fifo->end + count <= fifo->size) {
    return 1;
  }
  /* Sliding the unread bytes to the front may do: with size 65536, start 40000 and end 60000,
     10000 more fit afterwards without growing. */
  if (fifo->start > 0) {
    memmove(fifo->bytes, fifo->bytes + fifo->start, fifo->end - fifo->start);
    fifo->end -= fifo->start;
    fifo->start = 0;
  }
  if (fifo->end + count <= fifo->size) {
    return 1;
  }
  size_t size = fifo->size < kMinFifoBytes ? kMinFifoBytes : fifo->size;
  while (size < fifo->end + count) {
    size *= 2;
  }
  uint8_t* bytes = realloc(fifo->bytes, size);
  /* The old block stays valid when realloc fails, so fifo is left untouched. */
  if (bytes == NULL) {
    return 0;
  }
  fifo->bytes = bytes;
  fifo->size = size;
  return 1;
}

size_t QvFifoTake(QvFifo* fifo, uint8_t* to, size_t count) {
  const size_t available = QvFifoCount(fifo);
  if (count > available) {
    count = available;
  }
  if (count == 0) {
    return 0;
  }
  memcpy(to, fifo->bytes + fifo->start, count);
  fifo->start += count;
  if (fifo->start == fifo->end) {
    QvFifoClear(fifo);
  }
  return count;
}

void QvFifoFree(QvFifo* fifo) {
  free(fifo->bytes);
  fifo->bytes = NULL;
  fifo->size = 0;
  QvFifoClear(fifo);
}
