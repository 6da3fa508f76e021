// Precompiled for the widget tests: the widget headers, GoogleTest and QtTest.
#pragma once

#include "widgets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>
