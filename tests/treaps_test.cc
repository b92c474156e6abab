#include "common/treaps.h"

#include <gtest/gtest.h>

#include <string>

namespace zelkor {
namespace {

class Named : public INamedObj<Named> {
 public:
  const std::string& Name() const override { return name_; }
  void SetName(const std::string& aName) override { name_ = aName; }
  void SetOwner(TNamedObjSet<Named>* aOwner) override { owner_ = aOwner; }
  TNamedObjSet<Named>* owner_ = nullptr;

 private:
  std::string name_;
};

TEST(TreapsSmoke, NamedSetFindsAndCreates) {
  TNamedObjSet<Named> set;
  EXPECT_EQ(set.Count(), 0);
  Named& a = set.ObjF("bai1");
  EXPECT_EQ(&set.ObjF("BAI1"), &a);
  EXPECT_EQ(set.Obj("Bai1"), &a);
  EXPECT_EQ(set.IndexOf("bai1"), 0);
  EXPECT_EQ(set.ObjX("bai2").Name(), "bai2");
  EXPECT_EQ(set.Count(), 1);
  TObjList<Named> list;
  list.Add(std::make_unique<Named>());
  EXPECT_EQ(list.Count(), 1);
}

}  // namespace
}  // namespace zelkor
