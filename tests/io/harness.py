"""What the io test scripts share: the tally of checks and the environment a child runs in."""
import os

results = {"passed": 0, "failed": 0}


def Check(name, got, want):
    if got == want:
        results["passed"] += 1
    else:
        results["failed"] += 1
        print("FAIL %s\n  expected %r\n  got      %r" % (name, want, got))


def Child_Env(extra=None):
    """The environment with the desktop left out and no proxy between a child and the loopback;
    a name given as None in extra is removed."""
    env = dict(os.environ)
    for name in ("http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"):
        env.pop(name, None)
    env["T2_SKIP_VIEW"] = "1"
    env.update(extra or {})
    return {k: v for k, v in env.items() if v is not None}
