#pragma once
#include "platform/Dialogs.h"
#include "platform/ProgramData.h"
#include "platform/ProgramRegistry.h"
#include "platform/QtDialogs.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SingleInstance.h"
#include "platform/Window.h"
