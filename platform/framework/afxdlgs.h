// Kept so sources include what they were written with; everything is in afxwin.h.
#pragma once

#include "platform/framework/afxwin.h"
