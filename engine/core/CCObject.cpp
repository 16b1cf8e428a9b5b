/*
 * Names an object's dynamic class by demangling its RTTI name, and builds the default "<Class =
 * address>" description from that name.
 */
#include "engine/core/CCObject.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

std::string CCObject::className() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     &std::free);
    // If demangling fails (nonzero status or a null buffer), the raw mangled name is returned
    // instead.
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

std::string CCObject::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, " = %p>", static_cast<const void*>(this));
    return "<" + className() + buf;
}
