#pragma once
// What an analysis of the library keeps of its run besides its public
// fields: everything writing its results and reading its frames again takes.
#include <shotscene/shotscene.h>

#include "app/run_control.h"

namespace shotscene {
namespace detail {

struct RunState {
  shotscene_internal::RunAnalysis found;
};

}  // namespace detail
}  // namespace shotscene
