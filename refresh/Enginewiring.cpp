// The refresh steps that the indicator and statistics engine provides.
#include "refresh/Refreshthreads.h"

#include "shell/Main.h"

void BindEngineSteps(TForm1 &form, TRefreshServices &svc)
{
    (void)form;
    (void)svc;
}
