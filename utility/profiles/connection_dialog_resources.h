// Templates 156 (encryption settings) and 157 (new connection).
#pragma once

void RegisterConnectionDialogTemplates();
