#pragma once

#include <type_traits>

#include "app/IBoundCall.h"

// A member function without arguments bound to its object; keeps the return value.
template <class T, class R = void>
class mf_bind_t : public IBoundCall
{
public:
    using Method = R (T::*)();

    mf_bind_t(T* object, R (T::*method)()) : m_object(object), m_method(method) {}

    void Invoke() override
    {
        if constexpr (std::is_void_v<R>)
            (m_object->*m_method)();
        else
            m_result = (m_object->*m_method)();
    }

    // The return value once the call has been made.
    template <class U = R, class = std::enable_if_t<!std::is_void_v<U>>>
    const U& Result() const
    {
        return m_result;
    }

private:
    T* m_object;
    Method m_method;
    std::conditional_t<std::is_void_v<R>, char, R> m_result{};
};
