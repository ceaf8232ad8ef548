// MatchFeaturesTypes.h -- registration of the match features' types (kill feed and kill notices).
#pragma once

namespace orva::game {
void RegisterMatchFeaturesTypes();
}
