/*
 * Registers the agent type at most once, through a function-local static whose initializer runs
 * Bind.
 */
#include "engine/nav/NavTypes.h"

#include "engine/nav/NavMeshAgent.h"

namespace orva::engine {

void RegisterNavTypes() {
    static const bool once = [] {
        NavMeshAgent::Bind();
        return true;
    }();
    (void)once;
}

}  // namespace orva::engine
