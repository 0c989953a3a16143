/* link_probe.cpp: saves one shortcut through the shell link object, as the program does, with the
   properties the command line gives. Built for Windows (the platform's shell link, here Wine's) and
   for Linux (our layer); the test reads both files with lnkinfo and compares them field by field.
   Usage: nalvo_link_probe <link> <target> <working directory> <arguments> <description> <icon>
   Exits 0 when the shortcut was saved; prints the failing step otherwise. */
#include <windows.h>
#include <shlobj.h>
#include <stdio.h>

static int Fail(const char* step, HRESULT hr) {
    printf("%s failed: 0x%08lX\n", step, (unsigned long)hr);
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 7) {
        printf("usage: %s link target directory arguments description icon\n", argv[0]);
        return 2;
    }
    WCHAR link[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, argv[1], -1, link, MAX_PATH) == 0) {
        return Fail("MultiByteToWideChar", E_INVALIDARG);
    }
    HRESULT hr = CoInitialize(NULL);
    if (FAILED(hr)) {
        return Fail("CoInitialize", hr);
    }
    IShellLinkA* shellLink = NULL;
    IPersistFile* file = NULL;
    int status = 0;
    hr = CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                          (void**)&shellLink);
    if (FAILED(hr)) {
        status = Fail("CoCreateInstance", hr);
    } else if (FAILED(hr = shellLink->QueryInterface(IID_IPersistFile, (void**)&file))) {
        status = Fail("QueryInterface", hr);
    } else if (FAILED(hr = shellLink->SetPath(argv[2])) ||
               FAILED(hr = shellLink->SetWorkingDirectory(argv[3])) ||
               FAILED(hr = shellLink->SetArguments(argv[4])) ||
               FAILED(hr = shellLink->SetDescription(argv[5])) ||
               FAILED(hr = shellLink->SetIconLocation(argv[6], 0))) {
        status = Fail("a setter", hr);
    } else if (FAILED(hr = file->Save(link, TRUE))) {
        status = Fail("Save", hr);
    }
    if (file != NULL) {
        file->Release();
    }
    if (shellLink != NULL) {
        shellLink->Release();
    }
    CoUninitialize();
    return status;
}
