#pragma once

#include <functional>
#include <type_traits>

#include "app/IBoundCall.h"

// A member function with one argument bound to its object and the argument; keeps the return
// value. A reference argument refers to the caller's object, which outlives the send.
template <class T, class A, class R = void>
class mf_bind_t_1 : public IBoundCall
{
public:
    using Method = R (T::*)(A);

    mf_bind_t_1(T* object, R (T::*method)(A), A argument)
        : m_object(object), m_method(method), m_argument(argument)
    {
    }

    void Invoke() override
    {
        if constexpr (std::is_void_v<R>)
            (m_object->*m_method)(m_argument);
        else
            m_result = (m_object->*m_method)(m_argument);
    }

    template <class U = R, class = std::enable_if_t<!std::is_void_v<U>>>
    const U& Result() const
    {
        return m_result;
    }

private:
    using Stored = std::conditional_t<std::is_reference_v<A>,
                                      std::reference_wrapper<std::remove_reference_t<A>>, A>;

    T* m_object;
    Method m_method;
    Stored m_argument;
    std::conditional_t<std::is_void_v<R>, char, R> m_result{};
};
