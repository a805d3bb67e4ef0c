#pragma once

namespace mirovex {

// The size read the device check starts with: its acknowledgement sets
// DeviceAnswered. Implemented where the channel headings live.
class SizeHandling {
public:
    virtual void HandleSizes() = 0;

protected:
    ~SizeHandling() = default;
};

} // namespace mirovex
