#include "CalromExchange.h"

#include "device/DeviceOperations.h"
#include "device/ReplyDecoding.h"
#include "shell/AppServices.h"
#include "shell/SharedState.h"

namespace mirovex {

QString sendCalromCommand(AppServices &services, const QString &command)
{
    SharedState &s = services.state;
    return services.ops.thresholdTransaction(s.LinkHandle, s.ComPort, HextoInt(s.CurrentAddress), command,
                                             s.CommDelay);
}

bool replySampling(const AppServices &services)
{
    return (roundHalfEven(services.state.ThreshReply[3]) & SamplingBit) != 0;
}

int replyValue(const AppServices &services)
{
    return static_cast<int>(roundHalfEven(services.state.ThreshReply[2]));
}

int replyEcho(const AppServices &services)
{
    return static_cast<int>(roundHalfEven(services.state.ThreshReply[1]));
}

} // namespace mirovex
