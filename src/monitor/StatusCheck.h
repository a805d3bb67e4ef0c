#pragma once

namespace mirovex {

// One status read of the selected counter (its auxiliary words, sampling bit included).
class StatusCheck {
public:
    virtual void GetStatus() = 0;

protected:
    ~StatusCheck() = default;
};

} // namespace mirovex
