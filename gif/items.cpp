/*
 * Holds GIF items in owning lists and charges their memory to the picture's model budget, giving
 * it back when an item dies or a list is cleared. An item keeps a link to its list; DeleteAt and
 * ClearItems cut it before freeing the item, so a destructor that calls LeaveOwnerList then finds
 * nothing to do.
 */
#include "gif/items.h"

#include <algorithm>

namespace qv {

TGIFItem::~TGIFItem() {
  ownerImage_.ReleaseModelBytes(modelBytes_);
}

void TGIFItem::ReportWarning(TGIFSeverity severity, const char* message) {
  ownerImage_.ReportWarning(*this, severity, message);
}

void TGIFItem::ChargeModelBytes(uint64_t count) {
  // Reserved first: if this throws, modelBytes_ is unchanged and the destructor gives back only
  // what was charged.
  ownerImage_.ReserveModelBytes(count);
  modelBytes_ += count;
}

void TGIFItem::LeaveOwnerList() {
  if (ownerList_ != nullptr) ownerList_->RemoveItem(this);
}

int TGIFList::Append(std::unique_ptr<TGIFItem> item) {
  if (items_.size() == items_.capacity()) {
    // The slots double, so that appending stays cheap; the budget sees the grown array first.
    const size_t grown = std::max<size_t>(8, items_.capacity() * 2);
    // Only the added slots are charged: growing from 8 to 16 charges 8.
    const uint64_t bytes = (grown - items_.capacity()) * sizeof(items_[0]);
    ownerImage_.ReserveModelBytes(bytes);
    chargedSlotBytes_ += bytes;
    items_.reserve(grown);
  }
  item->ownerList_ = this;
  items_.push_back(std::move(item));
  return ItemCount() - 1;
}

void TGIFList::ReleaseSlots() {
  ownerImage_.ReleaseModelBytes(chargedSlotBytes_);
  chargedSlotBytes_ = 0;
}

void TGIFList::DeleteAt(int index) {
  const auto at = items_.begin() + index;
  std::unique_ptr<TGIFItem> item = std::move(*at);
  // The slot stays charged, as erase keeps the vector's capacity.
  items_.erase(at);
  item->ownerList_ = nullptr;
  item.reset();
}

void TGIFList::ClearItems() {
  std::vector<std::unique_ptr<TGIFItem>> taken;
  // items_ is already empty when the first destructor runs, so nothing reached from one can find a
  // half-freed list.
  taken.swap(items_);
  for (auto& item : taken) {
    item->ownerList_ = nullptr;
    item.reset();
  }
  ReleaseSlots();
}

int TGIFList::RemoveItem(const TGIFItem* item) {
  if (item == nullptr || item->ownerList_ != this) return -1;
  const auto at = std::find_if(items_.begin(), items_.end(),
                               [item](const auto& held) { return held.get() == item; });
  if (at == items_.end()) return -1;
  const int index = static_cast<int>(at - items_.begin());
  // The caller is the item's own destructor: ownership ends here without a second free.
  TGIFItem* released = at->release();
  released->ownerList_ = nullptr;
  items_.erase(at);
  return index;
}

void TGIFList::ReportWarning(TGIFSeverity severity, const char* message) {
  ownerImage_.ReportWarning(*this, severity, message);
}

}  // namespace qv
