#include "comparison/hypothesis_computations.h"
#include <gtest/gtest.h>
