/*
 * Loads one picture and turns the outcome, errors included, into a result, so no load error leaves
 * here as an exception.
 */
#include "picture/measure.h"

#include "picture/errors.h"

namespace qv {

TMeasurement MeasurePicture(const std::string& picturePath, TLoadObserver* observer) {
  TMeasurement result;
  try {
    result.Holder = std::make_unique<TImage>();
    TImage& image = *result.Holder;
    image.SetWidth(0);
    image.SetHeight(0);
    image.SetAutoSize(true);
    image.Picture().LoadFromFile(picturePath, observer);
  } catch (const EInvalidGraphic&) {
    result.Error = std::current_exception();
    if (result.Holder) result.Holder->Picture().Clear();
  } catch (...) {
    // LoadFromFile installs the graphic just before it notifies OnChange, so with this fresh
    // holder a graphic found here means the error came during that notification.
    result.Error = std::current_exception();
    // Only an error after a picture was installed means the holder is in doubt.
    result.HolderInDoubt = result.Holder && result.Holder->Picture().Graphic() != nullptr;
  }
  if (result.Holder) {
    result.Width = result.Holder->Width();
    result.Height = result.Holder->Height();
  }
  return result;
}

}  // namespace qv
