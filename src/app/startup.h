#pragma once
#include "app/app_environment.h"

#include <memory>

class VinylApp;

// Builds the application window. When the database cannot be opened or created,
// tells the user which file and why, and returns nullptr (the program then ends
// with a non-zero status).
std::unique_ptr<VinylApp> start_application(const AppEnvironment& env);
