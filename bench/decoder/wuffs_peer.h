/* wuffs's GIF decoder behind a small C interface, for the decoder benchmark (wuffs_peer.c). */
#ifndef QUORVEL_BENCH_WUFFS_PEER_H
#define QUORVEL_BENCH_WUFFS_PEER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct quorvel_wuffs_peer quorvel_wuffs_peer;
quorvel_wuffs_peer* quorvel_wuffs_peer_new(void);
void quorvel_wuffs_peer_free(quorvel_wuffs_peer* peer);
long quorvel_wuffs_peer_decode(quorvel_wuffs_peer* peer, const uint8_t* data, size_t size);

#ifdef __cplusplus
}
#endif

#endif
