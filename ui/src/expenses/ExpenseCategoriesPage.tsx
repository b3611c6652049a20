import { ScreenPlaceholder } from '../shell/ScreenPlaceholder';

export interface ExpenseCategoriesPageProps {
  onBack: () => void;
}

export function ExpenseCategoriesPage({ onBack }: ExpenseCategoriesPageProps) {
  return <ScreenPlaceholder title="Categorieën" onBack={onBack} />;
}
