#pragma once
// Stream items and the owning lists that hold them. An item knows the list
// that holds it, so freeing it directly unlinks it first.
#include <memory>
#include <string>
#include <vector>

#include "gif/gif_unit.h"

namespace pellux {

class TGIFImage;
class TGIFList;

class TGIFItem : public TGIFObject {
public:
  explicit TGIFItem(TGIFImage* owner) : ownerImage_(owner) {}
  ~TGIFItem() override;

  TGIFImage* OwnerImage() const { return ownerImage_; }
  // Lowest GIF version the item needs when written: 1 "87a", 2 "89a".
  virtual int RequiredVersion() const { return 1; }
  virtual void ReportWarning(int severity, const std::string& message);
  virtual void LoadFromStream(TStream& stream) = 0;
  void LoadFromFile(const std::string& path);

  // The list holding this item, or nullptr.
  TGIFList* OwnerList() const { return ownerList_; }

private:
  friend class TGIFList;
  TGIFImage* ownerImage_;
  TGIFList* ownerList_ = nullptr;
};

class TGIFList : public TGIFObject {
public:
  explicit TGIFList(TGIFImage* owner) : ownerImage_(owner) {}
  ~TGIFList() override { Clear(); }

  TGIFImage* OwnerImage() const { return ownerImage_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // The list index error for an index outside 0..Count-1.
  TGIFItem* Items(int index) const;
  // Takes ownership and appends; returns the index.
  int Add(std::unique_ptr<TGIFItem> item);
  // Unlinks without freeing; returns the index it had, or -1. The caller
  // takes over ownership.
  int Remove(TGIFItem* item);
  // Removes and frees item `index`.
  void Delete(int index);
  // Frees every item, first to last.
  void Clear();
  int IndexOf(const TGIFItem* item) const;

  virtual void ReportWarning(int severity, const std::string& message);

protected:
  // After an item is appended, and after any other change of the items
  // (not during the list's destruction).
  virtual void ItemAppended(TGIFItem&) {}
  virtual void ItemsChanged() {}

private:
  std::vector<TGIFItem*> items_;  // owned
  TGIFImage* ownerImage_;
};

}  // namespace pellux
