#pragma once

#include "infrastructure/events/EventBus.h"

namespace Core::Hardware {

// A decoded signal, published once per signal on the thread that delivered its frame.
class RxSignalEvent : public Infrastructure::Events::TypedEvent<RxSignalEvent> {
};

} // namespace Core::Hardware
