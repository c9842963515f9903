/*
 * A byte FIFO for decoder plug-ins: decoded PCM that did not fit the host's last buffer
 * waits here for the next one.
 */
#ifndef QUORVANE_PLUGIN_FIFO_H
#define QUORVANE_PLUGIN_FIFO_H

#include <stddef.h>
#include <stdint.h>

typedef struct QvFifo {
  uint8_t* bytes;
  size_t start;
  size_t end;
  size_t size;
} QvFifo;

static inline size_t QvFifoCount(const QvFifo* fifo) {
  return fifo->end - fifo->start;
}

/* Where the next bytes go; QvFifoReserve first. */
static inline uint8_t* QvFifoTail(QvFifo* fifo) {
  return fifo->bytes + fifo->end;
}

void QvFifoClear(QvFifo* fifo);
/* Room for count more bytes at the tail; 0 without memory (nothing is lost then). */
int QvFifoReserve(QvFifo* fifo, size_t count);
/* Moves up to count bytes from the head to to; the number moved. */
size_t QvFifoTake(QvFifo* fifo, uint8_t* to, size_t count);
void QvFifoFree(QvFifo* fifo);

#endif /* QUORVANE_PLUGIN_FIFO_H */
