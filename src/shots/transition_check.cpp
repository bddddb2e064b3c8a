#include "shots/transition_check.h"

void verifyGradualTransitions(std::vector<CurvePoint>&, const std::vector<ShotRecord>&, int,
                              const std::string&, bool, float, float) {}
