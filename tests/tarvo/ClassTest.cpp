/*
 * Checks the registry that maps names to class objects, and the creation and type tests done
 * through those objects. Shape, Square and Unrelated register during static initialisation, so the
 * tests can find them by name without any setup. The registry is shared by the whole program, so
 * each name and each registered type must be used with the other tests in mind.
 */
#include "tarvo/Class.h"

#include <gtest/gtest.h>

#include "MessageForm.h"
#include "tarvo/Array.h"
#include "tarvo/Number.h"
#include "tarvo/String.h"

namespace tarvo {
namespace testing {

class Shape : public Object {
 public:
  static SPClass classObject;
  SPClass getClass() const override { return classObject; }
  virtual int corners() const = 0;
};

// The concrete side of the hierarchy. It needs its own classObject and getClass, since otherwise
// both would resolve to Shape's.
class Square : public Shape {
 public:
  static SPClass classObject;
  SPClass getClass() const override { return classObject; }
  int corners() const override { return 4; }
};

// Shares only the root class with Shape, which makes it the negative case for type tests and typed
// creation.
class Unrelated : public Object {
 public:
  static SPClass classObject;
  SPClass getClass() const override { return classObject; }
};

// These have no static classObject, so that a test makes the first getInstance call for each.
// Separate types are needed because a later call for the same type answers the first object and
// ignores the new name.
class Twice : public Object {};
class Duplicate : public Object {};
class Unnamed : public Object {};

// Shape has a pure virtual method, so no instance of it can be constructed and it must use the
// non-instantiable form.
SPClass Shape::classObject = NonInstantiableClassT<Shape>::getInstance("tarvo::testing::Shape");
SPClass Square::classObject = InstantiableClassT<Square>::getInstance("tarvo::testing::Square");
SPClass Unrelated::classObject = InstantiableClassT<Unrelated>::getInstance("tarvo::testing::Unrelated");

namespace {

TEST(ClassTest, ForNameFindsRegisteredClasses) {
  SPClass object = Class::forName("tarvo::Object");
  ASSERT_NE(object, nullptr);
  // Compares pointers: the lookup must answer the very object held by the static member, not an
  // equal one.
  EXPECT_EQ(object, Object::classObject);
  EXPECT_EQ(object->getName(), "tarvo::Object");
  EXPECT_EQ(Class::forName("tarvo::testing::Square"), Square::classObject);
}

TEST(ClassTest, LinkingKeepsRegistrationsOfUnreferencedCode) {
  // Nothing in this program refers to the class: only its static
  // initialiser, kept by the whole-archive link, registered it.
  SPClass clazz = Class::forName("tarvo::testing::UnreferencedClass");
  SPObject instance = clazz->newInstance();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->getClass(), clazz);
  EXPECT_TRUE(clazz->isInstance(instance));
}

TEST(ClassTest, ForNameOfUnknownNameThrows) {
  // Converting each literal to std::string lets the expected message be joined with + below.
  for (const std::string name : {"tarvo::NoSuchClass", "tarvo::graphics::gles1::GraphicsContextGLES1", ""}) {
    SCOPED_TRACE(name);
    try {
      Class::forName(name);
      FAIL() << "no exception";
    } catch (const ClassNotFoundException& e) {
      EXPECT_TRUE(HasMessageForm(e.what(), "ClassNotFoundException", "'" + name + "'"));
    }
  }
}

TEST(ClassTest, InstantiableClassCreatesOwnedInstances) {
  SPObject square = Square::classObject->newInstance();
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->getSPThis(), square);  // owned, so its weak self is set
  EXPECT_EQ(std::dynamic_pointer_cast<Square>(square)->corners(), 4);
  // Asking for a base type succeeds, while an unrelated type gives null. The static form that
  // takes a name throws instead on such a mismatch.
  EXPECT_NE(Square::classObject->newTypedInstance<Shape>(), nullptr);
  EXPECT_EQ(Square::classObject->newTypedInstance<String>(), nullptr);
}

TEST(ClassTest, IsInstanceTestsRunTimeType) {
  SPObject square = std::make_shared<Square>();
  EXPECT_TRUE(Shape::classObject->isInstance(square));
  EXPECT_TRUE(Object::classObject->isInstance(square));
  EXPECT_FALSE(Unrelated::classObject->isInstance(square));
  // Null has no run-time type, so even the root class must answer false.
  EXPECT_FALSE(Shape::classObject->isInstance(SPObject()));
  EXPECT_FALSE(Object::classObject->isInstance(SPObject()));
}

TEST(ClassTest, NonInstantiableClassRefusesInstances) {
  try {
    // The class object exists and is registered; the refusal comes only when an instance is
    // requested.
    Shape::classObject->newInstance();
    FAIL() << "no exception";
  } catch (const IllegalStateException& e) {
    EXPECT_TRUE(HasMessageForm(e.what(), "IllegalStateException",
                               "Cannot instantiate 'tarvo::testing::Shape' class because it's either an interface "
                               "(pure virtual) data type or a class that has no default constructor or the default "
                               "constructor is not accessible."));
  }
}

TEST(ClassTest, NewTypedInstanceByName) {
  std::shared_ptr<Shape> shape = Class::newTypedInstance<Shape>("tarvo::testing::Square");
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->corners(), 4);

  // Unrelated can be created, so this fails only once the new instance proves not to be a Shape.
  // An unknown name fails earlier, at the lookup, with another exception type.
  try {
    Class::newTypedInstance<Shape>("tarvo::testing::Unrelated");
    FAIL() << "no exception";
  } catch (const IllegalStateException& e) {
    EXPECT_TRUE(HasMessageForm(e.what(), "IllegalStateException",
                               "The given 'tarvo::testing::Unrelated' inherited class name for the "
                               "'tarvo::testing::Shape' base class name does not inherit from "
                               "'tarvo::testing::Shape' once an instance has been created."));
  }
  EXPECT_THROW(Class::newTypedInstance<Shape>("tarvo::testing::Missing"), ClassNotFoundException);
}

TEST(ClassTest, GetInstanceKeepsTheFirstName) {
  SPClass first = InstantiableClassT<Twice>::getInstance("tarvo::testing::TwiceFirst");
  SPClass second = InstantiableClassT<Twice>::getInstance("tarvo::testing::TwiceSecond");
  // One class object is kept per C++ type. The second name is dropped entirely: it neither renames
  // the class nor becomes an alias, as the failing lookup below shows.
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->getName(), "tarvo::testing::TwiceFirst");
  EXPECT_THROW(Class::forName("tarvo::testing::TwiceSecond"), ClassNotFoundException);
}

TEST(ClassTest, RegistrationRefusesDuplicateAndEmptyNames) {
  // Registration throws a shared_ptr to the exception, not the exception itself, so a handler
  // taking const IllegalStateException& would not catch it.
  try {
    InstantiableClassT<Duplicate>::getInstance("tarvo::Object");
    FAIL() << "no exception";
  } catch (const std::shared_ptr<IllegalStateException>& e) {
    EXPECT_STREQ(e->what(), "Trying to create a class object of the 'tarvo::Object' name that already exists.");
  }
  // The refused registration must leave the existing entry in place.
  EXPECT_EQ(Class::forName("tarvo::Object"), Object::classObject);

  try {
    InstantiableClassT<Unnamed>::getInstance("");
    FAIL() << "no exception";
  } catch (const std::shared_ptr<IllegalArgumentException>& e) {
    EXPECT_STREQ(e->what(), "The given class name cannot be empty.");
  }
}

TEST(ClassTest, ValueTypesAnswerTheRootClass) {
  const SPObject values[] = {String::New("x"), Array::New(), Int32::New(1), Float64::New(2.0), Boolean::New(true)};
  // Since these types all answer the root name, getClass cannot tell a string from an array.
  for (const SPObject& value : values) EXPECT_EQ(value->getClass()->getName(), "tarvo::Object");
}

TEST(ClassTest, ClassObjectHandsOutItsOwningPointer) {
  SPClass clazz = Class::forName("tarvo::testing::Square");
  std::shared_ptr<Class> self = clazz->getSPThis<Class>();
  // Equal addresses alone do not prove shared ownership, hence the count check that follows.
  EXPECT_EQ(self.get(), clazz.get());
  EXPECT_GT(self.use_count(), 1);  // shares the owner, not the registry's non-owning pointer
}

}  // namespace
}  // namespace testing
}  // namespace tarvo
