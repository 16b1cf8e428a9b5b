#pragma once
// Actions that do their whole work at once: showing, hiding or flipping a
// node, placing it, and calling back into other code. Run by the action
// manager they are performed in the next pass and removed in it; inside a
// sequence they are performed when the sequence reaches their slot.
//
// The call actions retain their receiver and their object and own their
// callback. A receiver that itself keeps the action (a node running a
// sequence that calls back into it) stays alive until the action manager lets
// the action go.

#include <functional>

#include "engine/actions/CCAction.h"
#include "engine/core/CCSelector.h"

class CCActionInstant : public CCFiniteTimeAction {
public:
    // Duration 0.
    bool init() override;

    RefPtr<CCAction> copy() const override;
    bool isDone() const override;
    // Performs the action whatever dt is.
    void step(double dt) override;
    void update(double t) override;
    // A copy.
    RefPtr<CCFiniteTimeAction> reverse() const override;
};

class CCShow : public CCActionInstant {
public:
    CC_CONSTRUCTOR(CCShow, action)
    RefPtr<CCAction> copy() const override;
    void update(double t) override;
    RefPtr<CCFiniteTimeAction> reverse() const override;
};

class CCHide : public CCActionInstant {
public:
    CC_CONSTRUCTOR(CCHide, action)
    RefPtr<CCAction> copy() const override;
    void update(double t) override;
    RefPtr<CCFiniteTimeAction> reverse() const override;
};

class CCToggleVisibility : public CCActionInstant {
public:
    CC_CONSTRUCTOR(CCToggleVisibility, action)
    RefPtr<CCAction> copy() const override;
    void update(double t) override;
};

// Flips a sprite; other targets are left alone.
class CCFlipX : public CCActionInstant {
public:
    static RefPtr<CCFlipX> actionWithFlipX(bool flipX);
    virtual bool initWithFlipX(bool flipX);

    RefPtr<CCAction> copy() const override;
    void update(double t) override;
    RefPtr<CCFiniteTimeAction> reverse() const override;

private:
    bool flipX_ = false;
};

class CCFlipY : public CCActionInstant {
public:
    static RefPtr<CCFlipY> actionWithFlipY(bool flipY);
    virtual bool initWithFlipY(bool flipY);

    RefPtr<CCAction> copy() const override;
    void update(double t) override;
    RefPtr<CCFiniteTimeAction> reverse() const override;

private:
    bool flipY_ = false;
};

class CCPlace : public CCActionInstant {
public:
    static RefPtr<CCPlace> actionWithPosition(CGPoint position);
    virtual bool initWithPosition(CGPoint position);

    RefPtr<CCAction> copy() const override;
    void update(double t) override;

private:
    CGPoint position_;
};

// Sends a selector without arguments to a receiver. Receivers are typed: the
// receiver is of the selector's class (`actionWithTarget(ball, &Ball::land)`),
// a mismatch does not compile, and `setTargetCallback` checks it.
class CCCallFunc : public CCActionInstant {
public:
    template <CCMethod<void()> M>
    static RefPtr<CCCallFunc> actionWithTarget(CCMethodClass<M>* receiver, M selector) {
        auto action = makeRef<CCCallFunc>();
        return action->initWithTarget(receiver, selector) ? action : nullptr;
    }
    template <CCMethod<void()> M> bool initWithTarget(CCMethodClass<M>* receiver, M selector) {
        return initWithSelector(receiver, SEL_CallFunc(selector));
    }

    RefPtr<CCAction> copy() const override;
    void update(double t) override;
    // The call itself; may also be made directly.
    virtual void execute();

    CCObject* targetCallback() const noexcept { return targetCallback_.get(); }
    // Throws CCException("CCCallFunc", ...) for a receiver not of the selector's class.
    void setTargetCallback(CCObject* receiver);

    std::string description() const override;

protected:
    ~CCCallFunc() override;
    // The typed initialisers' common step; the receiver is of the selector's class.
    virtual bool initWithSelector(CCObject* receiver, SEL_CallFunc selector);
    // The selector's name for the description.
    virtual const char* selectorName() const noexcept { return selector_.name(); }
    // Whether the class's selector may be sent to `receiver`.
    virtual bool acceptsReceiver(const CCObject* receiver) const { return selector_.accepts(receiver); }

private:
    RefPtr<CCObject> targetCallback_;
    SEL_CallFunc selector_;
};

// Sends a selector with the node running the action.
class CCCallFuncN : public CCCallFunc {
public:
    template <CCMethod<void(CCNode*)> M>
    static RefPtr<CCCallFuncN> actionWithTarget(CCMethodClass<M>* receiver, M selector) {
        auto action = makeRef<CCCallFuncN>();
        return action->initWithTarget(receiver, selector) ? action : nullptr;
    }
    template <CCMethod<void(CCNode*)> M> bool initWithTarget(CCMethodClass<M>* receiver, M selector) {
        return initWithSelector(receiver, SEL_CallFuncN(selector));
    }

    RefPtr<CCAction> copy() const override;
    void execute() override;

protected:
    virtual bool initWithSelector(CCObject* receiver, SEL_CallFuncN selector);
    using CCCallFunc::initWithSelector;
    const char* selectorName() const noexcept override { return selector_.name(); }
    bool acceptsReceiver(const CCObject* receiver) const override { return selector_.accepts(receiver); }

private:
    SEL_CallFuncN selector_;
};

// Sends a selector with the node and a pointer the action only carries.
class CCCallFuncND : public CCCallFuncN {
public:
    template <CCMethod<void(CCNode*, void*)> M>
    static RefPtr<CCCallFuncND> actionWithTarget(CCMethodClass<M>* receiver, M selector, void* data) {
        auto action = makeRef<CCCallFuncND>();
        return action->initWithTarget(receiver, selector, data) ? action : nullptr;
    }
    template <CCMethod<void(CCNode*, void*)> M>
    bool initWithTarget(CCMethodClass<M>* receiver, M selector, void* data) {
        return initWithSelector(receiver, SEL_CallFuncND(selector), data);
    }

    RefPtr<CCAction> copy() const override;
    void execute() override;

    SEL_CallFuncND callbackMethod() const noexcept { return callbackMethod_; }
    // Throws CCException("CCCallFunc", ...) for a method the receiver does not have.
    void setCallbackMethod(SEL_CallFuncND method);
    void* data() const noexcept { return data_; }

protected:
    virtual bool initWithSelector(CCObject* receiver, SEL_CallFuncND selector, void* data);
    using CCCallFuncN::initWithSelector;
    const char* selectorName() const noexcept override { return callbackMethod_.name(); }
    bool acceptsReceiver(const CCObject* receiver) const override {
        return callbackMethod_.accepts(receiver);
    }

private:
    void* data_ = nullptr;
    SEL_CallFuncND callbackMethod_;
};

// Sends a selector with an object the action retains.
class CCCallFuncO : public CCCallFunc {
public:
    template <CCMethod<void(CCObject*)> M>
    static RefPtr<CCCallFuncO> actionWithTarget(CCMethodClass<M>* receiver, M selector, CCObject* object) {
        auto action = makeRef<CCCallFuncO>();
        return action->initWithTarget(receiver, selector, object) ? action : nullptr;
    }
    template <CCMethod<void(CCObject*)> M>
    bool initWithTarget(CCMethodClass<M>* receiver, M selector, CCObject* object) {
        return initWithSelector(receiver, SEL_CallFuncO(selector), object);
    }

    RefPtr<CCAction> copy() const override;
    void execute() override;

    CCObject* object() const noexcept { return object_.get(); }
    void setObject(CCObject* object);

protected:
    ~CCCallFuncO() override;
    virtual bool initWithSelector(CCObject* receiver, SEL_CallFuncO selector, CCObject* object);
    using CCCallFunc::initWithSelector;
    const char* selectorName() const noexcept override { return selector_.name(); }
    bool acceptsReceiver(const CCObject* receiver) const override { return selector_.accepts(receiver); }

private:
    SEL_CallFuncO selector_;
    RefPtr<CCObject> object_;
};

// Invokes a callback without arguments.
class CCCallBlock : public CCActionInstant {
public:
    using Block = std::function<void()>;
    static RefPtr<CCCallBlock> actionWithBlock(Block block);
    virtual bool initWithBlock(Block block);

    RefPtr<CCAction> copy() const override;
    void update(double t) override;
    virtual void execute();

private:
    Block block_;
};

// Invokes a callback with the node running the action.
class CCCallBlockN : public CCActionInstant {
public:
    using Block = std::function<void(CCNode*)>;
    static RefPtr<CCCallBlockN> actionWithBlock(Block block);
    virtual bool initWithBlock(Block block);

    RefPtr<CCAction> copy() const override;
    void update(double t) override;
    virtual void execute();

private:
    Block block_;
};

// Invokes a callback with an object the action retains.
class CCCallBlockO : public CCActionInstant {
public:
    using Block = std::function<void(CCObject*)>;
    static RefPtr<CCCallBlockO> actionWithBlock(Block block, CCObject* object);
    virtual bool initWithBlock(Block block, CCObject* object);

    RefPtr<CCAction> copy() const override;
    void update(double t) override;
    virtual void execute();

    CCObject* object() const noexcept { return object_.get(); }
    void setObject(CCObject* object);

protected:
    ~CCCallBlockO() override;

private:
    Block block_;
    RefPtr<CCObject> object_;
};
