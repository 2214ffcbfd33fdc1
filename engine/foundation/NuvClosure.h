// Heap closures: a unit of work queued for another thread (or run later on
// this one) and deleted after it ran.
//
//     queue.Post(new NuvClosureMethod<Game>(game, &Game::Refresh));
//     queue.Post(new NuvClosureReferenceMethod<Game, std::shared_ptr<Req>>(game, &Game::Done, request));
//     queue.Post(new NuvClosureFunction([] { ... }));
#pragma once

#include <functional>
#include <utility>

class NuvClosureBase {
public:
    virtual ~NuvClosureBase() = default;
    virtual void Invoke() = 0;
};

// An object and a member function without arguments.
template <class T>
class NuvClosureMethod : public NuvClosureBase {
public:
    NuvClosureMethod(T* object, void (T::*method)()) : m_object(object), m_method(method) {}
    void Invoke() override { (m_object->*m_method)(); }

private:
    T* m_object;
    void (T::*m_method)();
};

// An object, a member function and one stored argument passed by reference.
template <class T, class A>
class NuvClosureReferenceMethod : public NuvClosureBase {
public:
    NuvClosureReferenceMethod(T* object, void (T::*method)(A&), A argument)
        : m_object(object), m_method(method), m_argument(std::move(argument)) {}
    void Invoke() override { (m_object->*m_method)(m_argument); }

private:
    T* m_object;
    void (T::*m_method)(A&);
    A m_argument;
};

// Any callable without arguments.
class NuvClosureFunction : public NuvClosureBase {
public:
    explicit NuvClosureFunction(std::function<void()> function) : m_function(std::move(function)) {}
    void Invoke() override {
        if (m_function) m_function();
    }

private:
    std::function<void()> m_function;
};
