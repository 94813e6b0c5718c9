/* A library for the on-demand loading tests: nothing links it, so it is loaded only when a test
 * opens it. */
int ostrelOnDemandFixtureAnswer(void)
{
    return 42;
}
