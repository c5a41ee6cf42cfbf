#include "gif/gif_item.h"

#include <algorithm>

#include "gif/gif_image.h"
#include "platform/os/file_stream.h"

namespace pellux {

TGIFItem::~TGIFItem() {
  if (ownerList_) ownerList_->Remove(this);
}

void TGIFItem::ReportWarning(int severity, const std::string& message) {
  if (ownerImage_) ownerImage_->ReportWarning(this, severity, message);
}

void TGIFItem::LoadFromFile(const std::string& path) {
  TFileStream stream(path, fmOpenRead);
  LoadFromStream(stream);
}

TGIFItem* TGIFList::Items(int index) const {
  CheckListIndex(index, Count());
  return items_[static_cast<size_t>(index)];
}

int TGIFList::Add(std::unique_ptr<TGIFItem> item) {
  if (item->ownerList_) item->ownerList_->Remove(item.get());
  items_.push_back(item.get());
  item.release()->ownerList_ = this;
  ItemAppended(*items_.back());
  return Count() - 1;
}

int TGIFList::IndexOf(const TGIFItem* item) const {
  // Most removals are of the last item added; search from the end.
  for (size_t i = items_.size(); i-- > 0;)
    if (items_[i] == item) return static_cast<int>(i);
  return -1;
}

int TGIFList::Remove(TGIFItem* item) {
  int index = IndexOf(item);
  if (index < 0) return -1;
  items_.erase(items_.begin() + index);
  item->ownerList_ = nullptr;
  ItemsChanged();
  return index;
}

void TGIFList::Delete(int index) {
  TGIFItem* item = Items(index);
  items_.erase(items_.begin() + index);
  item->ownerList_ = nullptr;
  delete item;
  ItemsChanged();
}

void TGIFList::Clear() {
  while (!items_.empty()) {
    std::vector<TGIFItem*> items;
    items.swap(items_);
    for (TGIFItem* item : items) {
      item->ownerList_ = nullptr;
      delete item;
    }
  }
  ItemsChanged();
}

void TGIFList::ReportWarning(int severity, const std::string& message) {
  if (ownerImage_) ownerImage_->ReportWarning(this, severity, message);
}

}  // namespace pellux
