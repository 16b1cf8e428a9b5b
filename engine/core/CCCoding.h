#pragma once
// What an object of a class that archives itself provides (CCCoder.h says
// how archives are written and read): it writes its state with the coder's
// encode… calls, and initialises a new object from the decode… calls, where
// false refuses the archive (the whole reading then fails).

class CCCoder;

class CCCoding {
public:
    virtual void encodeWithCoder(CCCoder* coder) const = 0;
    virtual bool initWithCoder(CCCoder* coder) = 0;

protected:
    ~CCCoding() = default;
};
