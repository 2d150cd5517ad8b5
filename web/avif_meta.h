#pragma once

// An AVIF's meta box as Chromium's AVIF parser (CrabbyAvif, Chromium 156) reads it: every box it
// knows inside meta is parsed in full, and one it cannot parse fails the whole file, whether the
// primary item uses it or not. Among the rules: hdlr of version 0 with pre_defined and reserved 0
// and a terminated name; iloc's sizes of 0, 4 or 8, its items' ids above 0, reserved bits 0 and
// construction method 0 or 1; iprp's ipco first and only ipma after it; each property box whole
// with its reserved bits 0 (ispe, pixi, alpi, av1C, colr, pasp, auxC, clap, irot, imir, a1op,
// lsel, a1lx, clli); ipma's ids above 0 and increasing; iinf's count of infe boxes of version 2
// or 3 with ids above 0 and terminated names; iref's ids above 0; idat not empty; boxes inside
// boxes of a size that fits and is not 0.

#include <optional>
#include <string>

#include "web/formats.h"

namespace qv::web {

// What the browser finds wrong in the meta box's payload (from its version and flags on), or
// nothing.
std::optional<std::string> AvifMetaFault(TBytes meta);

}  // namespace qv::web
