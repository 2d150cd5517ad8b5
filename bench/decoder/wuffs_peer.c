/* wuffs's GIF decoder as a peer of the decoder benchmark: built only when QUORVEL_WUFFS_DIR names
 * a checkout of github:google/wuffs (fetched for benchmarking; its files are never committed). */
#define WUFFS_IMPLEMENTATION
#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__GIF
#define WUFFS_CONFIG__MODULE__LZW
#include QUORVEL_WUFFS_SOURCE

#include "wuffs_peer.h"

#include <stdlib.h>
#include <string.h>

struct quorvel_wuffs_peer {
  wuffs_gif__decoder decoder;
  uint8_t* pixels;
  size_t pixels_len;
  uint8_t* work;
  size_t work_len;
};

quorvel_wuffs_peer* quorvel_wuffs_peer_new(void) {
  return (quorvel_wuffs_peer*)calloc(1, sizeof(quorvel_wuffs_peer));
}

void quorvel_wuffs_peer_free(quorvel_wuffs_peer* peer) {
  if (peer == NULL) return;
  free(peer->pixels);
  free(peer->work);
  free(peer);
}

/* Decodes every frame of the GIF into one indexed canvas (one byte a pixel, the frames' pixels
 * as the data gives them); the buffers grow on the first call and are reused. Answers the
 * number of frames, or -1 on an error. */
long quorvel_wuffs_peer_decode(quorvel_wuffs_peer* peer, const uint8_t* data, size_t size) {
  wuffs_base__status status =
      wuffs_gif__decoder__initialize(&peer->decoder, sizeof peer->decoder, WUFFS_VERSION,
                                     WUFFS_INITIALIZE__LEAVE_INTERNAL_BUFFERS_UNINITIALIZED);
  if (status.repr != NULL) return -1;
  wuffs_base__io_buffer src = wuffs_base__ptr_u8__reader((uint8_t*)data, size, true);
  wuffs_base__image_config config;
  status = wuffs_gif__decoder__decode_image_config(&peer->decoder, &config, &src);
  if (status.repr != NULL) return -1;
  wuffs_base__pixel_config__set(&config.pixcfg, WUFFS_BASE__PIXEL_FORMAT__INDEXED__BGRA_BINARY,
                                WUFFS_BASE__PIXEL_SUBSAMPLING__NONE,
                                wuffs_base__pixel_config__width(&config.pixcfg),
                                wuffs_base__pixel_config__height(&config.pixcfg));
  /* An indexed buffer holds its 1024-byte palette after the pixels. */
  const size_t need = (size_t)wuffs_base__pixel_config__width(&config.pixcfg) *
                          (size_t)wuffs_base__pixel_config__height(&config.pixcfg) +
                      1024;
  if (need > peer->pixels_len) {
    free(peer->pixels);
    peer->pixels = (uint8_t*)malloc(need);
    peer->pixels_len = need;
  }
  const size_t work = (size_t)wuffs_gif__decoder__workbuf_len(&peer->decoder).max_incl;
  if (work > peer->work_len) {
    free(peer->work);
    peer->work = (uint8_t*)malloc(work ? work : 1);
    peer->work_len = work;
  }
  wuffs_base__pixel_buffer buffer;
  status = wuffs_base__pixel_buffer__set_from_slice(&buffer, &config.pixcfg,
                                                    wuffs_base__make_slice_u8(peer->pixels, need));
  if (status.repr != NULL) return -1;
  long frames = 0;
  for (;;) {
    status = wuffs_gif__decoder__decode_frame(&peer->decoder, &buffer, &src,
                                              WUFFS_BASE__PIXEL_BLEND__SRC,
                                              wuffs_base__make_slice_u8(peer->work, work), NULL);
    if (status.repr == wuffs_base__note__end_of_data) break;
    if (status.repr != NULL) return -1;
    ++frames;
  }
  return frames;
}
