#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>

namespace qv {
namespace {

using ::testing::HasSubstr;

// Whether the loader still holds the library; the probe's own reference is given back.
bool IsResident(const char* name) {
  void* probe = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
  if (probe != nullptr) {
    dlclose(probe);
  }
  return probe != nullptr;
}

TEST(DynamicLibraryTest, MissingPathFailsWithLoaderMessage) {
  DynamicLibrary library;
  EXPECT_FALSE(library.Load(u"/no/such/folder/libqv-missing.so"));
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_THAT(library.LastError(), HasSubstr("libqv-missing.so"));
  EXPECT_EQ(library.Symbol("cos"), nullptr);
}

TEST(DynamicLibraryTest, LoadsLibmAndFindsCos) {
  DynamicLibrary library;
  ASSERT_TRUE(library.Load(u"libm.so.6")) << library.LastError();
  EXPECT_TRUE(library.IsLoaded());
  auto* cosine = reinterpret_cast<double (*)(double)>(library.Symbol("cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(library.Symbol("qv_no_such_symbol"), nullptr);
  library.Release();
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_EQ(library.Symbol("cos"), nullptr);
}

// Needs a library the test program does not link, so the loader really unloads it when the
// last reference goes.
const char* UnlinkedLibrary() {
  for (const char* name : {"libz.so.1", "libbz2.so.1.0", "liblzma.so.5", "libexpat.so.1"}) {
    if (IsResident(name)) {
      continue;
    }
    if (void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
      dlclose(handle);
      if (!IsResident(name)) {
        return name;
      }
    }
  }
  return nullptr;
}

TEST(DynamicLibraryTest, MovedLibraryIsReleasedExactlyOnce) {
  const char* name = UnlinkedLibrary();
  if (name == nullptr) {
    GTEST_SKIP() << "no unloadable system library found";
  }
  // The test's own reference keeps the library resident unless the class closes it twice.
  void* own = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(own, nullptr);
  {
    DynamicLibrary first;
    ASSERT_TRUE(first.Load(std::u16string(name, name + std::char_traits<char>::length(name))));
    DynamicLibrary second(std::move(first));
    EXPECT_FALSE(first.IsLoaded());
    EXPECT_TRUE(second.IsLoaded());
    first.Release();  // nothing left to release

    DynamicLibrary third;
    third = std::move(second);
    EXPECT_FALSE(second.IsLoaded());
    EXPECT_TRUE(third.IsLoaded());
  }
  EXPECT_TRUE(IsResident(name));
  dlclose(own);
  // And the class did close its reference: with ours gone the library is unloaded.
  EXPECT_FALSE(IsResident(name));
}

TEST(DynamicLibraryTest, MoveAssignmentReleasesTheLibraryItReplaces) {
  const char* name = UnlinkedLibrary();
  if (name == nullptr) {
    GTEST_SKIP() << "no unloadable system library found";
  }
  DynamicLibrary target;
  ASSERT_TRUE(target.Load(std::u16string(name, name + std::char_traits<char>::length(name))));
  DynamicLibrary source;
  ASSERT_TRUE(source.Load(u"libm.so.6"));
  target = std::move(source);
  EXPECT_FALSE(IsResident(name));
  EXPECT_NE(target.Symbol("cos"), nullptr);
}

}  // namespace
}  // namespace qv
