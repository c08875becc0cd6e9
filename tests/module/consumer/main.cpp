#include <TarnOperationMessage64/IMOSSCustomControl.h>
#include <TarnOperationMessage64/ITarnOperationMessageService.h>
#include <TarnOperationMessage64/ITarnUserActionCurWid.h>

int main()
{
#ifdef HEADERS_ONLY
    GetOperationMessageServiceFunction entry = nullptr;
    return entry ? 1 : 0;
#else
    // Linked directly: the entry point resolves at link time.
    return &getOperationMessageService ? 0 : 1;
#endif
}
