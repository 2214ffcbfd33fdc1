// Downloads one file to a target path and computes its MD5 on the way. The
// three closures (any may be absent) run on the worker when the download
// succeeded, on the main thread when it completed (either way), and on the main
// thread when new progress was reported since the last pump. A worker step
// (absent by default) runs after the worker closure, once a worker tick, until
// it returns true; only then is the handler handed back.
#pragma once

#include <atomic>
#include <functional>

#include "NuvClosure.h"
#include "NuvStreamFile.h"
#include "VantryRequestHandler.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

class VantryFileRequestHandler : public VantryRequestHandler {
    NUV_RUNTIME_TYPE(VantryFileRequestHandler, VantryRequestHandler)
public:
    // The target's folder is created; a target that cannot be opened sets
    // error 1001, so the handler completes without a transfer.
    VantryFileRequestHandler(const NuvString& address, const NuvString& targetPath);
    ~VantryFileRequestHandler() override;

    NuvString GetURL() override { return m_address; }
    bool IsDownload() const override { return true; }
    size_t OnReceivedData(const void* bytes, size_t count) override;
    void OnProgress(double downloadTotal, double downloaded, double uploadTotal, double uploaded) override;
    void ReportProgress() override;
    void OnAsyncReceivedSuccess() override;
    bool ContinueAsync() override { return !m_workerStep || m_workerStep(); }
    void OnComplete() override;

    // Each takes the closure.
    void SetWorkerCompletion(NuvClosureBase* closure);
    void SetMainCompletion(NuvClosureBase* closure);
    void SetProgressClosure(NuvClosureBase* closure);
    void SetWorkerStep(std::function<bool()> step) { m_workerStep = std::move(step); }

    int GetPercentage() const { return m_percentage; }
    // 32 lower-case hex digits once the download succeeded.
    const NuvString& GetMD5() const { return m_md5; }

private:
    NuvString m_address;
    NuvStreamFile m_file;
    NuvClosureBase* m_workerCompletion = nullptr;
    NuvClosureBase* m_mainCompletion = nullptr;
    NuvClosureBase* m_progress = nullptr;
    std::function<bool()> m_workerStep;
    std::atomic<int> m_percentage{0};
    std::atomic<int> m_progressPending{0};
    EVP_MD_CTX* m_md5Context = nullptr;
    NuvString m_md5;
};
