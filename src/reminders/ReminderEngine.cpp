#include "ReminderEngine.h"
