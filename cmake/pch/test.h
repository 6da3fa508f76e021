// Precompiled for the tests without widgets: the standard library, JSON and GoogleTest.
#pragma once

#include "core.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
