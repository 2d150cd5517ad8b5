#pragma once

#include "platform/errors.h"

namespace qv {

// Invalid picture data and unregistered extensions; the driver handles the whole family alike.
QV_ERROR_CLASS(EInvalidGraphic, Exception);
QV_ERROR_CLASS(EJPEG, EInvalidGraphic);

}  // namespace qv
