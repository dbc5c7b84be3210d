// The reflective classes of the core, registered from this translation unit's
// static initialiser. Each library keeps its registrations in one such file.
#include "tarvo/Class.h"
#include "tarvo/Object.h"

namespace tarvo {

SPClass Object::classObject = InstantiableClassT<Object>::getInstance("tarvo::Object");

}  // namespace tarvo
